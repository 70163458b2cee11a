INSERT INTO webbestil VALUES (NULL, 'AB', '2b  Fys', 12, 'Fysik C', 3, 1, NULL, NULL);
