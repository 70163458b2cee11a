INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) VALUES ('AB', '2b', 14, 102);
UPDATE webparam SET stylesheet = 'depot.css';
