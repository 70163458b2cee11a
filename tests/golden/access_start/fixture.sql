-- Two teachers, two students; four functions of which one is closed; the Ludus signature.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn)
  VALUES ('', 'skole7', 0, '', 'C0C0C0', 'FFFFFF', 0, 0, 0, 0);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2');
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, bruger)
  VALUES (101, 'Anna', 'Holm', ',1a,', '1a', 'Anna01'), (102, 'Bo', 'Dahl', ',2b,', '2b', 'bo02');
INSERT INTO webknapper (knapnavn, sti, aktiv)
  VALUES ('elevlaan_knap', 'elevlaan', 1),
         ('bestil_knap', 'bestilling', 1),
         ('reserver_knap', 'reserver', 0),
         ('hjemkald_knap', 'form_laerer_u?hjem', 1);
INSERT INTO ftp (LMS_sign) VALUES ('LUDUS');
