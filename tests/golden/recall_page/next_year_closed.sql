UPDATE webparam SET Bestil = 0;
