-- A small depot for the student search, the loan list and the old start page.
-- Today is 2026-05-01 in every case.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn, webkode, medtag_pris)
VALUES ('Du har #antal hjemkaldte bøger, som skal afleveres straks', 'kode123', 0, NULL, 'C0C0C0', 'E0FFFF', 0, 0,
        0, 1, 'Brugernavn', 1);

INSERT INTO elev2 (elevnr, fornavn, efternavn, kortnavn, klasse, stamklasse, bruger) VALUES
  (1001, 'Anna', 'Hansen', 'AH', ',1a,1a DA,', '1a', 'anha'),
  (1002, 'Bo', 'Jensen', 'BJ', ',2b,', '2b', 'boje'),
  (1003, 'Carl', 'Østergaard-Hansen', 'CØH', ',3c,', '3c', 'caoe'),
  (1004, 'Dorte', 'Madsen', 'DM', ',Lærer,', NULL, 'dm');

INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, pris, ebog) VALUES
  (10, 'Dansk grammatik', 'Ole Bang', 'Dansk', 3, 30, 249.5, 0),
  (11, 'Matematik A', 'Eva Krog', 'Matematik', 1, 20, 123.456, 0),
  (12, 'Fysik i dag', 'Ib Lund', 'Fysik', 1, 99, NULL, 1),
  (13, 'Verdenshistorie', 'Tom Friis', 'Historie', 1, 10, 12345, 0),
  (14, 'Kemi & klima <2>', 'Ane Dahl', 'Kemi', 1, 10, 80, 0),
  (15, 'Engelsk grammatik', 'Ulla Vest', 'Engelsk', 1, 10, 150, 0);

-- Anna: 10 due today (overdue, red), 11 due tomorrow (plain), 12 an overdue e-book
-- (blue, not counted), 13 reserved by a teacher and not signed (brown, italic), 14 not
-- recalled and not signed (italic), 15 overdue since March (red).
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres, fixpris, ebog, kvitlist) VALUES
  (1001, 10, '2025-08-15', '2026-05-01', NULL, 0, 0),
  (1001, 11, '2025-08-15', '2026-05-02', 99.95, 0, 0),
  (1001, 12, '2025-08-15', '2026-04-01', NULL, 1, 0),
  (1001, 13, '1990-01-01', '2026-06-01', NULL, 0, -1),
  (1001, 14, '2025-08-15', NULL, 75, 0, -2),
  (1001, 15, '2025-08-15', '2026-03-01', NULL, 0, 1),
  (1002, 10, '2025-08-15', '2026-04-01', NULL, 0, 0);

INSERT INTO fag2 (navn, forkortelse, ansvar) VALUES ('Matematik', 'ma', 'EK'), ('Dansk', 'da', 'OB');
INSERT INTO lptabel (laerer, kode) VALUES ('ob', 'x1'), ('EK', 'x2');
INSERT INTO holdfuld (hold, "lærer", antal) VALUES ('1a', 'OB', 25), ('2b', 'EK', 22);
