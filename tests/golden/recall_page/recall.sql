INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, kommentar, Dato)
VALUES (NULL, 'AB', '1a', 5, 'Dansk litteraturhistorie', 25, 0, NULL, '2026-04-01 08:00:00');
UPDATE hold2win SET hjemdato = '2026-04-01' WHERE holdnr = '1a' AND bognummer = 5;
