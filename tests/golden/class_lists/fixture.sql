-- Two classes for the printable lists. 2b has five students (the telephone tree with two
-- blank cells); 3c has seven (two rows of pictures). "Today" is 2026-05-01.
DELETE FROM webparam;
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
VALUES ('', 'kode123', 0, '', 'C0FFFF', 'F0F0F0', 0, 1, 0, 0);

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, adresse, "postnr og by", telefon, tid) VALUES
  (1001, 'Anna', 'Andersen', ',2b,3c,', '2b', 'Algade 1', '4000 Roskilde', '46351001', '3'),
  (1002, 'Bo', 'Berg', ',2b,3c,', '2b', 'Bakken 2', '4000 Roskilde', '46351002/20201002', '0'),
  (1003, 'Carl', 'Clausen', ',2b,', '2b', 'Centervej 3', '4130 Viby Sj.', '', NULL),
  (1004, 'Dorte', 'Dahl', ',2b,3c,', '2b', 'Dalen 4', '4000 Roskilde', '20201004', '5'),
  (1005, 'Eva', 'Ørsted', ',2b,', '2b', 'Engen 5', '4000 Roskilde', '20201005', '1'),
  (1006, 'Frej', 'Friis', ',3c,', '3c', 'Fjorden 6', '4000 Roskilde', '20201006', NULL),
  (1007, 'Gitte', 'Gram', ',3c,', '3c', 'Gaden 7', '4000 Roskilde', '20201007', NULL),
  (1008, 'Hans', 'Holm', ',3c,', '3c', 'Havnen 8', '4000 Roskilde', '20201008', NULL),
  (1009, 'Ida', 'Isaksen', ',3c,', '3c', 'Ivej 9', '4000 Roskilde', '20201009', NULL),
  (1010, 'Jens', 'Jul', ',Lærer,', '', 'Jyllingevej 10', '4000 Roskilde', '20201010', NULL);

INSERT INTO elevhold (elevnr, hold) VALUES
  (1001, '2b'), (1002, '2b'), (1003, '2b'), (1004, '2b'), (1005, '2b'), (1001, '2b');

INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, ebog) VALUES
  (520850, 'Matematik 1', 'Hansen', 'Matematik', 3, 30, 0);

-- 1001 holds the book, 1002's copy is recalled, 1004's is only reserved (and recalled too).
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES
  (1001, 520850, '2025-08-10', NULL),
  (1002, 520850, '2025-08-10', '2026-04-01'),
  (1004, 520850, '1990-01-01', '2026-04-01'),
  (1005, 520851, '2025-08-10', NULL);

-- A 96 x 120 picture of 1001 (only its header matters to the sheet).
INSERT INTO billeder (elevnr, Billede) VALUES
  (1001, X'FFD8FFE000104A46494600010100000100010000FFC00011080078006003012200021101031101FFD9');
