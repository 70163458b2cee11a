-- A small school for the student loans page. Short names are shown unless the
-- school-system code (or that code backwards) comes along; one student has a quote
-- and markup in the name.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, farve, startfarve)
VALUES ('', 'kode123', 1, 'E0E0E0', 'C0FFFF');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');

INSERT INTO elev2 (elevnr, fornavn, efternavn, kortnavn, klasse, stamklasse, bruger) VALUES
  (1001, 'Anna', 'Hansen', 'AH', ',2b,', '2b', 'anha'),
  (1002, 'Hanne', 'Jensen', 'HJ', ',3c,', '3c', 'haje'),
  (1003, 'Jens', 'Hansen', 'JH', ',3c,', '3c', 'jeha'),
  (1004, 'Bo', 'Østergaard', 'BØ', ',2b,', '2b', 'boos'),
  (1005, 'Kim', 'O''Neil <i>', 'K&O', ',1a,', '1a', 'kion');

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('elev.jpg', 'elevlaan', 1);
