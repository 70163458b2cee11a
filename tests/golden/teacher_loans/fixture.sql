-- A small depot for the class-loan pages. "Today" is 2026-05-01. ABC is subject head of
-- mathematics (stored in upper case; asked for as "abc").
DELETE FROM webparam;
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
VALUES ('Du har hjemkaldte bøger', 'kode123', 0, '', 'C0FFFF', 'F0F0F0', 0, 1, 0, 0);

INSERT INTO lptabel (laerer, kode) VALUES ('ABC', 'hemmelig'), ('DEF', 'kode2');

INSERT INTO fag2 (navn, forkortelse, ansvar) VALUES
  ('Matematik', 'ma', 'ABC'),
  ('Dansk', 'da', 'DEF'),
  ('Fysik', 'fy', 'XY');

INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, ebog) VALUES
  (520850, 'Matematik 1', 'Hansen', 'Matematik', 3, 30, 0),
  (520851, 'Dansk grammatik', 'Jensen', 'Dansk', 1, 10, 0),
  (520852, 'Fysik i dag', 'Nielsen', 'Fysik', 1, 100, 1),
  (520854, 'Matematik 2', 'Andersen', 'Matematik', 7, 20, 0),
  (520855, 'Kemi', 'Berg', 'Kemi', 2, 12, 0);

-- One row for each recall status: none, "AL", the subject, any other text, "AX", "AF".
INSERT INTO hold2win (holdnr, bognummer, lærer, fag, uddato, hjemkaldt, hjemdato, status, aendret) VALUES
  ('2b', 520850, 'DEF', 'ma', '2025-08-10', 1, '2026-05-01', NULL, NULL),
  ('1y DA', 520851, 'ABC', 'da', '2025-08-10', 1, '2026-05-02', 'AL', '2026-03-01'),
  ('1g', 520850, 'ABC', 'ma', '2025-08-10', 0, NULL, 'MA', '2026-03-01'),
  ('1g', 520854, 'DEF', 'ma', '2025-08-10', 0, NULL, '1g MA', NULL),
  ('3c', 520852, 'ABC', 'fy', '2025-08-10', 1, '2026-04-01', 'AX', NULL),
  ('3c', 520855, 'ABC', 'ke', '2025-08-10', 0, NULL, 'AF', NULL),
  ('4d', 520851, NULL, 'da', '2025-08-10', 0, NULL, NULL, NULL);

-- ABC teaches 1y DA, 3c and 4d and heads mathematics ("ma"): the recalls ABC may set.
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('ABC', '1y DA', 'DA'), ('ABC', '3c', 'FY'), ('ABC', '4d', 'DA');
