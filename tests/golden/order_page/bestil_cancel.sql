INSERT INTO webbestil VALUES (NULL, 'AB', '2b  Fys', 12, 'Fysik C', 3, 1, NULL, NULL);
INSERT INTO hold2win (holdnr, bognummer, lærer, fag, uddato, Hjem_antal) VALUES ('2b  Fys', 12, 'AB', 'Best', '2026-04-20', 3);
UPDATE bog2 SET antal = 3 WHERE bognummer = 12;
