-- A small school for the immediate order page: two teachers, three classes (one with a
-- run of blanks in its name), a handful of titles whose stock figures have 1, 2 and 3
-- digits, an e-book, and the students of two classes.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, datovalg, valg, art, valgtekst)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1, 'Kopi$Hele klassen$', 1, 'Ekstra ønske');

INSERT INTO lptabel (laerer, kode, cpr) VALUES ('AB', 'hemmelig', '0101801234'), ('CD', 'Kode2', NULL);

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 25, 'DA', 'Dansk'),
  ('2b  Fys', 'AB', 3, 'FY', 'Fysik'),
  ('3c', 'CD', 2, 'MA', 'Matematik');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '1a', 'DA'), ('AB', '2b  Fys', 'FY'), ('CD', '3c', 'MA');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog, art) VALUES
  (1, 'Dansk grammatik', 'Hans Olsen', 'Gyldendal', 'Dansk', 10, 40, 0, 'Bog'),
  (5, 'Dansk litteraturhistorie', 'Ole Jensen', NULL, 'Dansk', 18, 20, 0, NULL),
  (7, 'Dansk på nettet', 'Eva Berg', 'Systime', 'Dansk', 0, 100, 1, 'E-bog'),
  (12, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 0, 5, 0, NULL),
  (123, 'Matematik 100% & <mere>', 'Karl "K" Møller', 'Systime', 'Matematik', 0, 250, 0, NULL);

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',2b  Fys,', '2b'),
  (102, 'Bo', 'Jensen', ',2b  Fys,', '2b'),
  (103, 'Carl', 'Nielsen', ',2b  Fys,', '2b'),
  (201, 'Dorte', 'Larsen', ',3c,', '3c'),
  (202, 'Erik', 'Sørensen', ',3c,', '3c'),
  (301, 'Frida', 'Holm', ',1a,', '1a');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bestil.jpg', 'bestilling', 1);
