CREATE TABLE lp6 AS SELECT laerer, kode, cpr, navn, telefon, email FROM lptabel;
DROP TABLE lptabel;
ALTER TABLE lp6 RENAME TO lptabel;
