DELETE FROM holdmidl;
