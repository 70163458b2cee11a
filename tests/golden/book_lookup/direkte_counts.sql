INSERT INTO bog2 (bognummer, titel, forfatter, fag, total) VALUES (520856, 'Kemi', 'Berg', 'Kemi', 8), (NULL, 'Atlas', 'Berg', 'Geografi', 3);
INSERT INTO ud2 (elevnummer, bognummer) VALUES (1001, 520849), (1002, 520853), (1003, 520855), (1004, 520860), (1005, NULL), (1006, 520856);
DELETE FROM ud2 WHERE bognummer = 520851;
