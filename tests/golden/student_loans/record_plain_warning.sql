-- Without a recall text the standard warning shows; without prices no price column;
-- short names instead of full names.
UPDATE webparam SET hjemkaldte = NULL, medtag_pris = 0, webmuno_elevnavne = 1;
