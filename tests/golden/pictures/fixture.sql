-- A small school for the pictures page: two teachers, three classes (one in mixed letter
-- case with a run of blanks, as the depot stores some elective teams), their students and
-- two stored pictures. The picture bytes hold CR LF, bytes above 127 and a NUL, which
-- must reach the browser untouched.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
  VALUES ('', 'skole7', 0, '', 'C0C0C0', 'FFFFFF', 0, 0, 0, 0);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');
INSERT INTO holdlaer (laerer, hold, kode)
  VALUES ('AB', '1a', 'DA'), ('AB', '2x  Bi b', 'BI'), ('CD', '3c', 'MA'), ('CD', '1a', 'MA');
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse)
  VALUES (610, 'Anna', 'Holm', ',1a,', '1a'),
         (611, 'Bo', 'Dahl', ',1a,2x  Bi b,', '1a'),
         (612, 'Carl', 'Berg', ',2x  Bi b,', '2b'),
         (701, 'Dorte', 'Lund', ',3c,', '3c');
INSERT INTO billeder (elevnr, Billede)
  VALUES (610, X'FFD8FFE000104A46494600010100000100010000FFDB0D0A80E6F8E500FFC0000B080002000301011100FFD9'),
         (611, X'FFD8FFD9'),
         (612, X'');
