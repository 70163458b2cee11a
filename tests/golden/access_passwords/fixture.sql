-- A small school: three teachers and the depot's administrator, two students, five teams.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
  VALUES ('', 'skole7', 0, '', 'C0C0C0', 'FFFFFF', 0, 0, 0, 0);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2'), ('admin', 'adm1n'), ('EF', NULL);
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, bruger)
  VALUES (101, 'Anna', 'Holm', ',1a,1a MA,', '1a', 'Anna01'),
         (102, 'Bo', 'Dahl', ',2b,', '2b', 'bo02');
INSERT INTO holdfuld (hold, lærer, antal, kode, fag)
  VALUES ('1a', 'AB', 24, 'KL', 'Klasse'),
         ('1a MA', 'CD', 24, 'MA', 'Matematik'),
         ('2b', ',AB,CD,', 20, 'KL', 'Klasse'),
         ('3c', 'CD', 22, 'KL', 'Klasse'),
         ('ABC', 'ABCD', 10, 'KL', 'Klasse');
INSERT INTO lptabel (laerer, kode) VALUES ('GH', 'a"b<c');
