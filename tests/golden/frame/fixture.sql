-- A small depot for the frame and the device endpoints.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald, vis_ikke_menu, elevnavn)
  VALUES ('Du har #ANTAL bøger der skulle have været afleveret', 'kode7', 0, 'WebMUNO farvekode', 'C0C0C0', 'C0FFFF', 1, 1, 0, 0);
INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, pris, ebog, art, plads)
  VALUES (520850, 'Dansk grammatik <2>', 'Ærø & Åby', 'Gyldendal', 'Dansk', 3, 10, 125.5, 0, 'Grundbog', 'Reol 4');
INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total) VALUES (7, 'Kemi C', 'Ørsted', 'Kemi', 0, 5);
INSERT INTO eannumre (ean, bognummer) VALUES ('9788702012345', 7);
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES (1001, 'Søren', 'Ågård', ',1a,1a Ma,', '1a');
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES (1002, 'Mette', 'Holm', ',1a,', '1a');
INSERT INTO ud2 (elevnummer, bognummer, uddato, RFID) VALUES (1001, 520850, '2025-08-12', 'E004010123456789');
INSERT INTO ud2 (elevnummer, bognummer, uddato, RFID) VALUES (1001, 7, '2025-08-12', 'E004019999999999');
INSERT INTO ud2 (elevnummer, bognummer, uddato, RFID) VALUES (1002, 7, '2025-08-12', 'E004019999999999');
