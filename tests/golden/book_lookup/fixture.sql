-- A small depot for the book lookup pages. "Today" is 2026-05-01.
DELETE FROM webparam;
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
VALUES ('Du har hjemkaldte bøger', 'kode123', 0, '', 'C0FFFF', 'F0F0F0', 0, 1, 0, 0);

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog) VALUES
  (520850, 'Matematik 1', 'Hansen', 'Gyldendal', 'Matematik', 3, 30, 0),
  (520851, 'Dansk grammatik', 'Jensen', NULL, 'Dansk', 1, 10, 0),
  (520852, 'Fysik i dag', 'Nielsen', 'Systime', 'Fysik', 1, 100, 1),
  (520853, 'Ordbog', NULL, NULL, NULL, 0, 5, 0),
  (520854, 'Matematik 2', 'Andersen', 'Gyldendal', 'Matematik', 7, 20, 0);

-- Class loans: 2b recalled from today (red), "1y DA" recalled from tomorrow (green),
-- the e-book recalled long ago (blue all the same), 1y not recalled.
INSERT INTO hold2win (holdnr, bognummer, lærer, fag, uddato, hjemkaldt, hjemdato, status) VALUES
  ('2b', 520850, 'AB', 'ma', '2025-08-10', 1, '2026-05-01', 'AL'),
  ('1y DA', 520850, 'CD', 'da', '2025-08-10', 1, '2026-05-02', NULL),
  ('3c', 520852, 'AB', 'fy', '2025-08-10', 1, '2026-04-01', NULL),
  ('1y', 520851, 'CD', 'da', '2025-08-10', 0, NULL, NULL);

-- Carl is in "1y DA"; Dorte only in "1y", which the "1y DA" count must not take.
INSERT INTO elev2 (elevnr, fornavn, efternavn, kortnavn, klasse, stamklasse) VALUES
  (1001, 'Anna', 'Andersen', 'AA', ',2b,', '2b'),
  (1002, 'Bo', 'Berg', 'BB', ',2b,', '2b'),
  (1003, 'Carl', 'Carlsen', 'CC', ',1y,1y DA,', '1y'),
  (1004, 'Dorte', 'Dahl', 'DD', ',1y,', '1y'),
  (1005, 'Eva', 'Eriksen', 'EE', ',3c,', '3c');

INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres, ebog) VALUES
  (1001, 520850, '2025-08-10', '2026-05-01', 0),
  (1002, 520850, '2025-08-10', '2026-05-01', 0),
  (1003, 520850, '2025-08-10', NULL, 0),
  (1004, 520850, '2025-08-10', NULL, 0),
  (1004, 520851, '2025-08-10', NULL, 0),
  (1005, 520852, '2025-08-10', '2026-04-01', 1);
