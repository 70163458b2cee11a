-- A small school for the book holders page: a title held in three classes (one recalled
-- in the past, one recalled for a day ahead, one class name with two blanks in a row),
-- students with a recalled copy and a reserved copy, a title nobody holds, and a title
-- found by the menu's "elever" link.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve) VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog) VALUES
  (520850, 'Dansk grammatik', 'Hans Olsen', NULL, 'Dansk', 4, 10, 0),
  (520851, 'Æblets år', 'Bo Ørsted', 'Gyldendal', 'Dansk', 0, 5, 0),
  (520860, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 0, 4, 0),
  (520880, 'Håndbog for elever', 'Eva Berg', 'Systime', 'Studieteknik', 1, 30, 0);

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 2, 'DA', 'Dansk'),
  ('1y  DA', 'AB', 2, 'DA', 'Dansk'),
  ('2b', 'CD', 2, 'MA', 'Matematik');

INSERT INTO hold2win (holdnr, bognummer, status, lærer, uddato, fag, hjemkaldt, hjemdato) VALUES
  ('1a', 520850, '', 'AB', '2025-08-15', 'DA', 0, NULL),
  ('2b', 520850, '', 'CD', '2025-08-15', 'MA', 1, '2026-04-01'),
  ('1y  DA', 520850, '', 'AB', '2025-08-15', 'DA', 1, '2026-06-01');

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (1001, 'Anna', 'Hansen', ',1a,1y  DA,', '1a'),
  (1002, 'Bo', 'Ørsted', ',1a,', '1a'),
  (1003, 'Carl', 'Nielsen', ',2b,', '2b'),
  (1004, 'Dennis', 'Hansen', ',2b,1y  DA,', '2b');

INSERT INTO elevhold (elevnr, hold) VALUES
  (1001, '1a'), (1001, '1y  DA'), (1002, '1a'), (1003, '2b'), (1004, '2b'), (1004, '1y  DA');

INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES
  (1001, 520850, '2025-08-15', NULL),
  (1002, 520850, '2025-08-15', '2026-06-15'),
  (1003, 520850, '1990-01-01', NULL),
  (1004, 520850, '2025-08-15', NULL),
  (1002, 520880, '2025-08-15', NULL);

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bogholdelev.jpg', 'bogholdelev', 1);
