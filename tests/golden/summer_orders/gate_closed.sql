UPDATE webknapper SET aktiv = 0;
