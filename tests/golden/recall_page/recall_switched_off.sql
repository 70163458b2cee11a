UPDATE webknapper SET aktiv = 0 WHERE sti = 'Hjemkaldelse';
