-- The trial canteen: three open goods groups and a closed one, a few goods (one with
-- markup and quotes in its name), and a teacher.
INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, Hjemkald,
                      vis_ikke_menu, elevnavn, stylesheet)
  VALUES ('', 'skole7', 0, '', 'C0C0C0', 'FFFFFF', 0, 0, 0, 0, 'kantine.css');
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');
INSERT INTO kantinemenu (gruppe, sti, Beskrivelse)
  VALUES (1, 'sandwich', 'Sandwich og boller'),
         (0, 'varmmad', 'Dagens ret'),
         (1, 'drikke', 'Drikkevarer'),
         (1, 'is"<x>', 'Is & "kolde" sager');
INSERT INTO varer (gruppe, navn, pris)
  VALUES ('sandwich', 'Rugbrød med ost', 18),
         ('drikke', 'Kakaomælk', 12),
         ('drikke', 'Danskvand', 10.5),
         ('drikke', 'Juice "<b>stor</b>"', 14),
         ('varmmad', 'Lasagne', 38);
