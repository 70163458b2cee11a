-- Dansk litteraturhistorie: 24 copies left.
UPDATE bog2 SET total = 42 WHERE bognummer = 5;
