-- Holders whose names need Danish order: lower-case "anders" among the A's, Æ, Ø, Å last.
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (1011, 'Åse', 'Berg', ',4d,', '4d'),
  (1012, 'Øjvind', 'Lund', ',4d,', '4d'),
  (1013, 'Ærmeline', 'Dahl', ',4d,', '4d'),
  (1014, 'anders', 'Ager', ',4d,', '4d'),
  (1015, 'Zenia', 'Holm', ',4d,', '4d'),
  (1016, 'Åge', 'Friis', ',4d,', '4d');
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES
  (1011, 520850, '2025-08-15', NULL), (1012, 520850, '2025-08-15', NULL), (1013, 520850, '2025-08-15', NULL),
  (1014, 520850, '2025-08-15', NULL), (1015, 520850, '2025-08-15', NULL), (1016, 520850, '2025-08-15', NULL);
