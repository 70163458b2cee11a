-- Dansk litteraturhistorie: 25 copies left.
UPDATE bog2 SET total = 43 WHERE bognummer = 5;
