-- A small school for the year-end recall page: teacher AB teaches 1a in two subjects
-- (stored in lower case, so that "Ej fortsætter" shows the upper-casing) and 2b; the
-- loans carry every kind of year-end code: none, all, a subject, fixed by the depot,
-- an e-book, a recall from a day ahead and an order not yet handed out. CD's loan of 3c
-- is not AB's.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, Bestil, Hjemkald, ej_forts_fjern)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 0, 1, 0);

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');

INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES
  ('1a', 'AB', 25, 'da', 'Dansk'), ('2b', 'AB', 3, 'fy', 'Fysik'), ('3c', 'CD', 2, 'MA', 'Matematik');
INSERT INTO holdlaer (laerer, hold, kode) VALUES
  ('AB', '1a', 'da'), ('AB', '1a', 'fy'), ('AB', '2b', 'fy'), ('CD', '3c', 'MA');

INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, ebog) VALUES
  (1, 'Dansk grammatik', 'Hans Olsen', 'Dansk', 10, 40, 0),
  (5, 'Dansk litteraturhistorie', 'Ole Jensen', 'Dansk', 18, 20, 0),
  (7, 'Dansk på nettet', 'Eva Berg', 'Dansk', 0, 100, 1),
  (12, 'Fysik <C> & "mere"', 'Per Hansen', 'Fysik', 0, 5, 0),
  (20, 'Fysik B', 'Per Hansen', 'Fysik', 0, 5, 0),
  (123, 'Matematik 100%', 'Karl Møller', 'Matematik', 0, 250, 0);

INSERT INTO hold2win (holdnr, bognummer, status, lærer, uddato, fag, hjemkaldt, hjemdato, aendret) VALUES
  ('1a', 1, NULL, 'AB', '2025-08-15', 'da', 0, NULL, NULL),
  ('1a', 5, 'AL', 'AB', '2025-08-15', 'da', 1, '2026-05-01', '2026-03-01'),
  ('1a', 7, 'DA', 'AB', '2025-08-15', 'da', 1, '2026-04-01', '2026-03-01'),
  ('1a', 12, NULL, 'AB', '2025-08-15', 'fy', 1, '2026-06-15', NULL),
  ('1a', 20, 'AF', 'AB', '2025-08-15', 'fy', 1, '2026-04-01', '2026-03-01'),
  ('2b', 12, 'AX', 'AB', '2025-08-15', 'fy', 0, NULL, '2026-03-01'),
  ('2b', 20, 'BS', 'AB', '2026-04-20', 'fy', 0, NULL, NULL),
  ('3c', 123, NULL, 'CD', '2025-08-15', 'MA', 0, NULL, NULL);

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('aar.jpg', 'aarsslutning', 1);
