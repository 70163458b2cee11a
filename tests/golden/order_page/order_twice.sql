INSERT INTO webbestil VALUES (4, 'CD', '2b  Fys', 12, 'Fysik C', 3, 0, 'hjemkald', '2026-04-30 09:00:00');
