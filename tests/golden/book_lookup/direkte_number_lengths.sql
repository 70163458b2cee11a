INSERT INTO bog2 (bognummer, titel, forfatter, fag, total) VALUES (9, 'Ni', 'Berg', 'Kemi', 2), (10, 'Ti', 'Berg', 'Kemi', 3), (100, 'Hundrede', 'Berg', 'Kemi', 4);
INSERT INTO ud2 (elevnummer, bognummer) VALUES (1001, 9), (1002, 9), (1003, 10), (1004, 95), (1005, 95), (1006, 95);
