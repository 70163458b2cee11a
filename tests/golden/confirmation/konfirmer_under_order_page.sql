INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer, Slutdato) VALUES
  ('AB', '2b  Fys', 12, 101, NULL), ('AB', '2b  Fys', 12, 102, NULL),
  ('AB', '3c', 123, 201, NULL), ('AB', '3c', 123, 202, NULL),
  ('CD', '3c', 123, 201, NULL), ('XY', '2b  Fys', 12, 103, NULL),
  ('AB', 'EnkeltUd', 12, 102, '01-06-2026');
-- AB's order of book 123 for 3c, whose sub-group the form sets.
INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever) VALUES
  (6, 'AB', '3c', 123, 'Matematik 100% & <mere>', 2, 1);
