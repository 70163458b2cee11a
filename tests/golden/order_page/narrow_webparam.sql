-- An older site table of twelve columns: no wanted date, no extra choice, no kinds.
DROP TABLE webparam;
CREATE TABLE webparam (hjemkaldte TEXT, lectiokode TEXT, webmuno_elevnavne INTEGER, billede TEXT, farve TEXT,
  startfarve TEXT, Bestil BOOLEAN, Hjemkald BOOLEAN, vis_ikke_menu BOOLEAN, elevnavn BOOLEAN, websmtpuser TEXT,
  ej_forts_fjern BOOLEAN);
INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('skolekode', 'E0E0E0', 'C0FFFF');
