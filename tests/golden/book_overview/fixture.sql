-- A small depot for the book overview: Danish titles (one an e-book, one without a
-- publisher), a title whose text holds markup and quotes, shelf places and losses, and
-- EAN numbers for some of the titles.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve) VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog, plads, svind) VALUES
  (520850, 'Dansk grammatik', 'Hans Olsen', NULL, 'Dansk', 3, 10, 0, 'A1', 2),
  (520851, 'Æblets år', 'Bo Ørsted', 'Gyldendal', 'Dansk', 1, 5, 0, 'B2', 0),
  (520852, 'Dansk på nettet', 'Eva Berg', 'Systime', 'Dansk', 0, 100, 1, NULL, NULL),
  (520860, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 4, 4, 0, 'C3', 1),
  (520870, 'Matematik 100% & <mere>', 'Karl "K" Møller', 'Systime', 'Matematik', 0, 250, 0, NULL, 0),
  (7, 'Litteratur før 1900', 'Ole Dansker', 'Gyldendal', 'Historie', 2, 2, 0, NULL, 0);

INSERT INTO eannumre (ean, isbn, bognummer) VALUES
  ('9788702000001', '87-02-00000-1', 520850),
  ('9788702000002', '87-02-00000-2', 520852);

INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bogoversigt.jpg', 'bogoversigt', 1);
