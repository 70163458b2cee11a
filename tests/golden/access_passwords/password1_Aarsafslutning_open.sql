UPDATE webparam SET Hjemkald = 1;
