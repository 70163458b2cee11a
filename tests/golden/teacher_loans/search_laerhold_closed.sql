UPDATE webparam SET Hjemkald=0;
