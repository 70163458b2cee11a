DROP TABLE webparam;
