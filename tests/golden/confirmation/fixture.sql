-- A small school for recall registration and order confirmation: two teachers and one
-- whose web code is blank, three classes (one with a run of blanks in its name and fixed
-- groups 1 and 3 with none numbered 2), titles (one with markup in its title), and web
-- rows left by earlier orders and recalls.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, websmtpuser)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 'Depot');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2'), ('EF', NULL);

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 25, 'DA', 'Dansk'),
  ('2b  Fys', 'AB', 3, 'FY', 'Fysik'),
  ('3c', 'CD', 2, 'MA', 'Matematik');

INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES
  (1, 'Dansk grammatik', 'Dansk', 10, 40),
  (12, 'Fysik C', 'Fysik', 0, 5),
  (123, 'Matematik 100% & <mere>', 'Matematik', 0, 250);

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',2b  Fys,', '2b'),
  (102, 'Bo', 'Jensen', ',2b  Fys,', '2b'),
  (103, 'Carl <i>', 'Nielsen', ',2b  Fys,', '2b'),
  (201, 'Dorte', 'Larsen', ',3c,', '3c'),
  (202, 'Erik', 'Sørensen', ',3c,', '3c');

INSERT INTO elevhold (elevnr, hold, unr) VALUES
  (101, '2b  Fys', 1), (102, '2b  Fys', 3), (103, '2b  Fys', 1), (201, '3c', 0);

-- An order of AB's for 2b  Fys (normal-mode receipt: no number, no date), a recall of
-- AB's for 3c, and an order of CD's for 3c from the order page.
INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, kommentar, Dato) VALUES
  (NULL, 'AB', '2b  Fys', 12, 'Fysik C', 3, 1, NULL, NULL),
  (NULL, 'AB', '3c', 1, 'Gammel titel', 9, 0, 'gammel', NULL),
  (4, 'CD', '3c', 123, 'Matematik 100% & <mere>', 2, 1, NULL, '2026-04-30 09:00:00');
