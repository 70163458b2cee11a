-- Next-year orders under review: teachers (one without a web password), this year's
-- and next year's classes (one shared by two teachers, one of a teacher whose initials
-- begin with another's), titles of three subjects with their subject heads, one title
-- lent out beyond its stock, and orders in every status: new, stopped (SF), ready (OK),
-- cannot be handed out (EJ) and list printed (UD). A book's shortfall is the same on
-- all its orders.
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, Bestil, stylesheet)
VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1, 'muno.css');

INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig'), ('CD', 'Kode2'), ('EF', NULL);

INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES
  ('3a', 'AB', 25, 'DA'),
  ('3b', 'AB,CD', 20, 'MA'),
  ('3c', 'CD', 18, 'FY'),
  ('3d', 'EF,ABC', 10, 'DA');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '1a', 'DA'), ('AB', '2b', 'MA'), ('CD', '2c', 'FY');
INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES ('1a', 'AB', 24, 'DA', 'Dansk'), ('2b', 'AB', 22, 'MA', 'Matematik');

INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total) VALUES
  (520850, 'Dansk grammatik', 'Hans Olsen', 'Gyldendal', 'Dansk', 12, 10),
  (520852, 'Matematik 1', 'Eva Jensen', 'Systime', 'Matematik', 1, 20),
  (520853, 'Fysik i dag', 'Per Hansen', 'Systime', 'Fysik', 0, 15),
  (520854, 'Kemi & <liv>', 'Karl "K" Møller', NULL, 'Kemi', 0, 5);

INSERT INTO fag2 (navn, forkortelse, ansvar) VALUES ('Dansk', 'DA', 'AB'), ('Matematik', 'MA', 'cd'), ('Fysik', 'FY', 'CD');

INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag, status, manko, forceres) VALUES
  (1, '3a', 520850, 'DA', NULL, 0, NULL),
  (2, '3b', 520852, 'MA', 'SF', 5, NULL),
  (3, '3c', 520853, 'FY', 'UD', 3, NULL),
  (4, '3b', 520853, 'MA', 'EJ', 3, '*'),
  (5, '3c', 520852, 'FY', 'OK', 5, '*');

INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, kommentar, Dato)
VALUES (7, 'AB', '1a', 520850, 'Dansk grammatik', 24, 1, 'Hurtigst "muligt" <b>', '2026-04-28 08:00:00');
