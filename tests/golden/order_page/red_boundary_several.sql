-- Copies left (total - antal): Dansk grammatik 25, Dansk litteraturhistorie 24.
UPDATE bog2 SET antal = 15 WHERE bognummer = 1;
UPDATE bog2 SET total = 42 WHERE bognummer = 5;
