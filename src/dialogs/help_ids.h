/* The context help ids of the two dialogs' controls and the dialogs
   themselves: the templates of the localization library give them to their
   controls, the help file has one topic per id, and the help opener
   (dialogs/help.h) maps each to its topic. Plain #defines, so that the
   resource compiler reads this file too. */
#ifndef HV_DIALOGS_HELP_IDS_H
#define HV_DIALOGS_HELP_IDS_H

/* The configure dialog. */
#define HV_HELP_CONFIGURE_DIALOG 6300
#define HV_HELP_OBJECT 6301
#define HV_HELP_SENSITIVITY 6302
#define HV_HELP_WEIGHT 6303
#define HV_HELP_MAXIMUM_SPEED 6304
#define HV_HELP_VIDEO_SETUP_BUTTON 6305
#define HV_HELP_BALANCE_GAIN 6306
#define HV_HELP_MUTE 6307
#define HV_HELP_SLEEP_MODE 6308
#define HV_HELP_SLEEP_DELAY 6309
#define HV_HELP_OBJECT_GROUP 6310
#define HV_HELP_MOTION_GROUP 6311
#define HV_HELP_CAMERA_GROUP 6312
#define HV_HELP_SOUND_SLEEP_GROUP 6313
#define HV_HELP_OK 6314
#define HV_HELP_CANCEL 6315

/* The video setup dialog. */
#define HV_HELP_VIDEO_SETUP_DIALOG 4500
#define HV_HELP_CAMERA_LIST 4501
#define HV_HELP_FRAME_RATE 4502
#define HV_HELP_DISPLAY_DIALOG 4503
#define HV_HELP_FORMAT_DIALOG 4504
#define HV_HELP_SOURCE_DIALOG 4505
#define HV_HELP_VIDEO_OK 4506
#define HV_HELP_VIDEO_CANCEL 4507

#endif
