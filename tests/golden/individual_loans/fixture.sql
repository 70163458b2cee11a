-- A small school for the individual loan page: two teachers, four titles (one with
-- markup in its title), students of two classes (one with a quote and markup in the
-- name), one loan already held and one registered individual loan of teacher AB.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, websmtpuser)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 'Depot');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total) VALUES
  (5, 'Dansk litteraturhistorie', 'Ole Jensen', NULL, 'Dansk', 18, 20),
  (12, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 0, 5),
  (13, 'Fysik B', 'Per Hansen', 'Systime', 'Fysik', 1, 5),
  (14, 'Kemi & klima <2>', 'Ane Dahl', 'Systime', 'Kemi', 1, 10);

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, bruger) VALUES
  (101, 'Anna', 'Hansen', ',2b,', '2b', 'anha'),
  (102, 'Bo', 'O''Brien <b>', ',2b,', '2b', 'bobr'),
  (103, 'Hanne', 'Jensen', ',3c,', '3c', 'haje'),
  (104, 'Jens', 'Hansen', ',3c,', '3c', 'jeha');

-- Anna already has book 5; Bo has book 14, lent by AB on the web.
INSERT INTO ud2 (elevnummer, bognummer, registreret_af, uddato) VALUES
  (101, 5, NULL, '2025-08-15'),
  (102, 14, 'AB', '2026-04-20');
INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer, Slutdato) VALUES
  ('AB', 'EnkeltUd', 14, 102, '04-05-2026');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('enkelt.jpg', 'Udenkelt', 1);
