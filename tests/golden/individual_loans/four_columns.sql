DROP TABLE webbestil_elev;
CREATE TABLE webbestil_elev (laerer TEXT, hold TEXT, bognummer INTEGER, elevnummer INTEGER);
INSERT INTO webbestil_elev VALUES ('AB', 'EnkeltUd', 14, 102);
