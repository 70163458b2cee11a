INSERT INTO webbestil VALUES (1, 'AB', '1a', 1, 'Dansk grammatik', 25, 1, NULL, '2026-04-28 08:00:00');
INSERT INTO webbestil VALUES (2, 'AB', '2b  Fys', 12, 'Fysik C', 3, 1, 'Kopi; ', '2026-04-29 08:00:00');
INSERT INTO webbestil VALUES (3, 'CD', '3c', 5, 'Dansk litteraturhistorie', 2, 1, NULL, '2026-04-30 08:00:00');
INSERT INTO webbestil_elev VALUES ('AB', '2b  Fys', 12, 102, NULL);
