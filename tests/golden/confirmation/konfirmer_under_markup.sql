-- An order of AB's whose class name carries script, for the answer's alert.
INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever) VALUES
  (7, 'AB', '</script>");alert(1)//', 1, 'Dansk grammatik', 0, 1);
