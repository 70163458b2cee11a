-- A small school for the reservation page, seen on 14 June 2027 (the cases fix the
-- clock): the school year began 1 August 2026, so the calendar has days from today to
-- the end of July. Title 1 has 40 copies, three lent to class 1a (two of them recalled
-- for 20 June) and reservations of several kinds: dated, open-ended, deleted ("SL"),
-- without dates, and one from the year before.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, vis_ikke_menu)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1);

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 25, 'DA', 'Dansk'),
  ('2b', 'CD', 12, 'DA', 'Dansk'),
  ('3c', 'AB', 10, 'MA', 'Matematik');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '1a', 'DA'), ('AB', '3c', 'MA'), ('CD', '2b', 'DA');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total) VALUES
  (1, 'Dansk grammatik', 'Hans Olsen', 'Gyldendal', 'Dansk', 3, 40),
  (5, 'Dansk litteraturhistorie', 'Ole Jensen', NULL, 'Dansk', 0, 20),
  (123, 'Matematik 100% & <mere>', 'Karl "K" Møller', 'Systime', 'Matematik', 0, 8);

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',1a,', '1a'),
  (102, 'Bo', 'Jensen', ',1a,', '1a'),
  (103, 'Carl', 'Nielsen', ',1a,', '1a');
INSERT INTO hold2win (holdnr, bognummer, lærer, uddato) VALUES ('1a', 1, 'AB', '2026-08-20');
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES
  (101, 1, '2026-08-20', '2027-06-20'),
  (102, 1, '2026-08-20', '2027-06-20'),
  (103, 1, '2026-08-20', NULL);

INSERT INTO reservation (resnr, bognummer, laerer, hold, uddato, hjemdato, oprettet, antal, redigeret, titel) VALUES
  (1, 1, 'AB', '1a', '01-07-2027', '10-07-2027', '2027-05-02', 25, NULL, 'Bognummer=1'),
  (2, 1, 'CD', '2b', '05-07-2027', NULL, '2027-05-03', 12, '', 'dansk'),
  (3, 1, 'AB', '3c', '20-06-2027', '25-06-2027', '2027-05-04', 10, 'SL', 'Bognummer=1'),
  (4, 1, 'CD', '2b', NULL, NULL, '2027-05-05', 12, NULL, 'Bognummer=1'),
  (5, 5, 'AB', '1a', '01-07-2027', '10-07-2027', '2027-05-06', 25, NULL, 'Bognummer=5'),
  (6, 1, 'AB', '3c', '01-03-2026', '30-03-2026', '2026-02-01', 10, NULL, 'Bognummer=1');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('reserver.jpg', 'reserver', 1);
