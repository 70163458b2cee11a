-- A class of nine students for the SMS pages ("today" is 2026-05-01). Telephone fields
-- hold one number, two numbers ("landline/mobile") or none; 1009 has a landline only
-- before the "/", so no mobile number. The staff row 1010 belongs to ",Lærer,".
DELETE FROM webparam;
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
VALUES ('', 'kode123', 0, '', 'C0FFFF', 'F0F0F0', 0, 1, 0, 0);

INSERT INTO lptabel (laerer, kode, telefon, email) VALUES
  ('AB', 'hemmelig', '33445566/20304050', 'ab@skolen.dk'),
  ('CD', 'kode2', NULL, NULL),
  ('ADMIN', 'admin1', NULL, NULL);

INSERT INTO holdfuld (hold, lærer) VALUES ('2b', 'AB'), ('3c', ',AB,CD,'), ('1x', 'CD');
INSERT INTO holdlaer (laerer, hold) VALUES ('AB', '2b'), ('AB', '3c'), ('CD', '1x');

INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, telefon) VALUES
  (1001, 'Anna', 'Andersen', ',2b,', '2b', '20304051'),
  (1002, 'Bo', 'Berg', ',2b,', '2b', '46351002/20304052'),
  (1003, 'Carl', 'Clausen', ',2b,', '2b', '20304053'),
  (1004, 'Dorte', 'Dahl', ',2b,3c,', '3c', ''),
  (1005, 'Eva', 'Ørsted', ',2b,', NULL, '20304055'),
  (1006, 'Frej', 'Friis', ',2b,', '2b', '20304056'),
  (1007, 'Gitte', 'Gram', ',2b,', '2b', '20304057'),
  (1008, 'Hans', 'Holm', ',2b,', '2b', '20304058'),
  (1009, 'Ida', 'Isaksen', ',2b,', '2b', '46351009/'),
  (1010, 'Jens', 'Jul', ',Lærer,', '', '20304060'),
  (1011, 'Kim', 'Krog', ',3c,', '3c', '20304061');
