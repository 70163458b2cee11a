-- A class whose names need Danish order: lower-case "anders" among the A's, Æ, Ø, Å last.
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (1011, 'Åse', 'Berg', ',4d,', '4d'),
  (1012, 'Øjvind', 'Lund', ',4d,', '4d'),
  (1013, 'Ærmeline', 'Dahl', ',4d,', '4d'),
  (1014, 'anders', 'Ager', ',4d,', '4d'),
  (1015, 'Bo', 'Holm', ',4d,', '4d'),
  (1016, 'Åge', 'Friis', ',4d,', '4d'),
  (1017, 'Zenia', 'Krog', ',4d,', '4d');
