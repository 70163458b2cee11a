INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever) VALUES (3, 'AB', '2b', 12, 'Fysik C', 2, 1), (4, 'CD', '3c', 12, 'Fysik C', 2, 1);
