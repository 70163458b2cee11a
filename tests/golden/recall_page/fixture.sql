-- A small school for the recall page: two teachers, their classes this year and next
-- year (one class name with a run of blanks, one teacher list "cd,ab"), loans that are
-- plain, recalled from today, recalled from a day ahead and ordered but not handed out,
-- a title with markup, next-year orders, and an order of AB that a recall must not touch.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, Bestil, Hjemkald)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1, 1);

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 25, 'DA', 'Dansk'),
  ('2b  Fys', 'AB', 3, 'FY', 'Fysik'),
  ('3c', 'CD', 2, 'MA', 'Matematik');
INSERT INTO holdlaer (laerer, hold, kode) VALUES
  ('AB', '1a', 'DA'), ('AB', '2b  Fys', 'FY'), ('CD', '3c', 'MA'), ('AB', '3c', 'FY');

INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, ebog) VALUES
  (1, 'Dansk grammatik', 'Hans Olsen', 'Dansk', 10, 40, 0),
  (5, 'Dansk litteraturhistorie', 'Ole Jensen', 'Dansk', 18, 20, 0),
  (7, 'Dansk på nettet', 'Eva Berg', 'Dansk', 0, 100, 1),
  (12, 'Fysik C+', 'Per Hansen', 'Fysik', 0, 5, 0),
  (123, 'Matematik 100% & <mere>', 'Karl "K" Møller', 'Matematik', 0, 250, 0);

INSERT INTO hold2win (holdnr, bognummer, status, lærer, uddato, fag, hjemkaldt, hjemdato) VALUES
  ('1a', 1, NULL, 'AB', '2025-08-15', 'DA', 0, NULL),
  ('1a', 5, NULL, 'AB', '2025-08-15', 'DA', 1, '2026-05-01'),
  ('1a', 7, NULL, 'AB', '2025-08-15', 'DA', 1, '2026-06-15'),
  ('1a', 12, NULL, 'AB', '2025-08-15', 'FY', 0, NULL),
  ('2b  Fys', 12, 'BS', 'AB', '2026-04-20', 'FY', 1, '2026-04-01'),
  ('3c', 123, NULL, 'CD', '2025-08-15', 'MA', 0, NULL);

INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES
  ('2x', 'AB', 24, 'DA'), ('2y', 'cd,ab', 20, 'FY'), ('3z', 'CD', 22, 'MA');
INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag, status) VALUES
  (1, '2x', 1, 'DA', 'OK'), (2, '2y', 12, 'FY', NULL), (3, '3z', 123, 'MA', NULL), (4, '2x', 5, 'DA', NULL);

INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, kommentar, Dato) VALUES
  (7, 'AB', '2b  Fys', 12, 'Fysik C+', 3, 1, 'Til mandag', '2026-04-20 09:00:00');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES
  ('hjem.jpg', 'Hjemkaldelse', 1), ('sommer.jpg', 'Sommerbestilling', 1);
