UPDATE webparam SET vis_ikke_menu = 0;
