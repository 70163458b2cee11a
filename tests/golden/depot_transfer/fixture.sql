-- What the depot's desktop system finds waiting: an order from the order page with a
-- sub-group and a comment that looks like item breaks, an order from the older form
-- for a whole class, a recall that has sub-group rows, two individual loans (one
-- without an end date), and sub-group rows of teachers without a waiting order.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, websmtpuser)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 'DepotKode');

INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, kommentar, Dato) VALUES
  (1, 'AB', '2b  Fys', 12, 'Fysik C', 3, 1, 'Husk "grøn"<BR>"Slutpost=nu"<br>' || char(13) || char(10) || 'x', '2026-04-30 09:15:00'),
  (NULL, 'CD', '3c', 123, 'Matematik 100% & <mere>', 2, 1, NULL, NULL),
  (NULL, 'AB', '1a', 1, 'Dansk grammatik', 25, 0, NULL, NULL);

INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer, Slutdato) VALUES
  ('AB', '2b  Fys', 12, 101, NULL),
  ('XY', '2b  Fys', 12, 102, NULL),
  ('AB', '2b  Fys', 12, 103, NULL),
  ('AB', '1a', 1, 301, NULL),
  ('AB', 'EnkeltUd', 12, 102, '01-06-2026'),
  ('CD', 'EnkeltUd', 1, 201, NULL);
