-- A small school for the summer order page: three teachers, next year's classes (one
-- shared by two teachers, one of a teacher whose initials begin with another's), four
-- titles (one of a subject without abbreviation, one with markup in its title), loans
-- of one title (one recalled) and three next-year orders whose highest number is not
-- the last row.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, Bestil)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1);

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2'), ('ABC', 'abc');

INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES
  ('3a', 'AB', 25, 'DA'),
  ('3b', 'AB,CD', 20, 'MA'),
  ('3c', 'CD', 18, 'FY'),
  ('3d', 'ABC', 10, 'DA'),
  ('3e', 'AB', 12, NULL);

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total) VALUES
  (520850, 'Dansk grammatik', 'Hans Olsen', 'Gyldendal', 'Dansk', 3, 10),
  (520852, 'Matematik 1', 'Eva Jensen', 'Systime', 'Matematik', 1, 20),
  (520853, 'Fysik i dag', 'Per Hansen', 'Systime', 'Fysik', 0, 15),
  (520854, 'Kemi & <liv>', 'Karl "K" Møller', NULL, 'Kemi', 0, 5);

INSERT INTO fag2 (navn, forkortelse, ansvar) VALUES ('Dansk', 'DA', 'AB'), ('Matematik', 'MA', 'CD'), ('Fysik', 'FY', 'CD');

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',2a,', '2a'), (102, 'Bo', 'Jensen', ',2a,', '2a'), (103, 'Carl', 'Nielsen', ',2a,', '2a');
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES
  (101, 520850, '2025-08-15', NULL), (102, 520850, '2025-08-15', '2026-06-20'), (103, 520850, '2025-08-15', NULL),
  (103, 520852, '2025-08-15', NULL);

INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag, status, manko, forceres) VALUES
  (5, '3b', 520852, 'MA', 'SF', 0, NULL),
  (1, '3a', 520850, 'DA', NULL, 0, NULL),
  (2, '3c', 520850, 'FY', NULL, 0, '*');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('sommer.jpg', 'sommerbestilling', 1);
