UPDATE webparam SET ej_forts_fjern = 1;
