INSERT INTO webbestil VALUES (7, 'CD', '3c', 5, 'Dansk litteraturhistorie', 2, 1, NULL, '2026-04-29 08:00:00');
INSERT INTO webbestil VALUES (NULL, 'CD', '3c', 7, 'Dansk på nettet', 2, 1, NULL, NULL);
